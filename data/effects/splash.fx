// Water thrown up where something hits the water.
{
	struct GPEffectComponent*[] Components = 2 
	{
		GPParticleEffect
		{
			string EffectName = "spray";
			int Layer = 1;
			float Duration = 0.2;
			bool Wind = false;
			struct GPParticleEmitter*[] Emitters = 1 
			{
				GPParticleEmitterSphere
				{
					float LifeTime = 1.2;
					float NumInitialParticles = 30;
					float DirectionalVelocity = 7;
					float DirectionalVelocityRandom = 3;
					float OrthogonalVelocity = 1.5;
					float_m Size = 0.5;
					bool EmitFromWater = true;
					float_m Radius = 0.3;
					struct GPCurveScalar* NumParticles = GPCurveLinearScalar
					{
						int LoopStart = -1;
						int LoopEnd = -1;
						struct GPCurveScalarKey[] Keys = 1 
						{
						{
							float Time = 0;
							float Value = 0;
						}
						};
					};
				}
			};
		},
		GPParticleEffect
		{
			string EffectName = "ring";
			int Layer = 1;
			float Duration = 0.2;
			bool Water = true;
			bool Wind = false;
			struct GPParticleEmitter*[] Emitters = 1 
			{
				GPParticleEmitterCylinder
				{
					float LifeTime = 1.5;
					float NumInitialParticles = 8;
					float DirectionalVelocity = 0;
					float DirectionalVelocityRandom = 0;
					float OrthogonalVelocity = 1.5;
					float_m Size = 1;
					bool EmitFromWater = true;
					float_m Radius = 0.5;
					float_m Height = 0;
					struct GPCurveScalar* NumParticles = GPCurveLinearScalar
					{
						int LoopStart = -1;
						int LoopEnd = -1;
						struct GPCurveScalarKey[] Keys = 1 
						{
						{
							float Time = 0;
							float Value = 0;
						}
						};
					};
				}
			};
		}
	};
}
