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
			struct GPParticleRenderer* Renderer = GPParticleRendererSprite
			{
				string Particle = "effects_data/particle_puff.par";
				enum GPParticleRenderMode RenderMode = PARTICLE_RENDER_MODE_BLEND;
				color Color = {0.85, 0.9, 1, 1};
				struct GPCurveScalar* Alpha = GPCurveLinearScalar
				{
					int LoopStart = -1;
					int LoopEnd = -1;
					struct GPCurveScalarKey[] Keys = 2 
					{
					{
						float Time = 0;
						float Value = 1;
					},
					{
						float Time = 1;
						float Value = 0;
					}
					};
				};
				struct GPCurveScalar* Size = GPCurveLinearScalar
				{
					int LoopStart = -1;
					int LoopEnd = -1;
					struct GPCurveScalarKey[] Keys = 2 
					{
					{
						float Time = 0;
						float Value = 1;
					},
					{
						float Time = 1;
						float Value = 1.5;
					}
					};
				};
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
			struct GPParticleRenderer* Renderer = GPParticleRendererBillboard
			{
				string Particle = "effects_data/particle_puff.par";
				enum GPParticleRenderMode RenderMode = PARTICLE_RENDER_MODE_BLEND;
				color Color = {0.9, 0.95, 1, 1};
				struct GPCurveScalar* Alpha = GPCurveLinearScalar
				{
					int LoopStart = -1;
					int LoopEnd = -1;
					struct GPCurveScalarKey[] Keys = 2 
					{
					{
						float Time = 0;
						float Value = 1;
					},
					{
						float Time = 1;
						float Value = 0;
					}
					};
				};
				struct GPCurveScalar* Size = GPCurveLinearScalar
				{
					int LoopStart = -1;
					int LoopEnd = -1;
					struct GPCurveScalarKey[] Keys = 2 
					{
					{
						float Time = 0;
						float Value = 1;
					},
					{
						float Time = 1;
						float Value = 3;
					}
					};
				};
			};
		}
	};
}
