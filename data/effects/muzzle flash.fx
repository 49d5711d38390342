// A short flash and a puff at a gun's muzzle.
{
	struct GPEffectComponent*[] Components = 2 
	{
		GPParticleEffect
		{
			string EffectName = "flash";
			int Layer = 1;
			float Duration = 0.1;
			bool Wind = false;
			struct GPParticleEmitter*[] Emitters = 1 
			{
				GPParticleEmitterSphere
				{
					float LifeTime = 0.08;
					float NumInitialParticles = 3;
					float DirectionalVelocity = 2;
					float DirectionalVelocityRandom = 1;
					float OrthogonalVelocity = 0;
					float_m Size = 0.6;
					float_m Radius = 0.1;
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
				string Particle = "effects_data/particle_spark.par";
				enum GPParticleRenderMode RenderMode = PARTICLE_RENDER_MODE_ADD;
				color Color = {1, 0.9, 0.5, 1};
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
			string EffectName = "puff";
			int Layer = 1;
			float Duration = 0.2;
			struct GPParticleEmitter*[] Emitters = 1 
			{
				GPParticleEmitterSphere
				{
					float LifeTime = 0.8;
					float LifeTimeRandom = 0.2;
					float NumInitialParticles = 4;
					float DirectionalVelocity = 3;
					float DirectionalVelocityRandom = 1;
					float_m Size = 0.8;
					float_m Radius = 0.2;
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
			struct GPParticleRenderer* Renderer = GPParticleRendererCloud
			{
				string Particle = "effects_data/particle_puff.par";
				enum GPParticleRenderMode RenderMode = PARTICLE_RENDER_MODE_BLEND;
				color Color = {0.7, 0.7, 0.7, 1};
				struct GPCurveScalar* Alpha = GPCurveLinearScalar
				{
					int LoopStart = -1;
					int LoopEnd = -1;
					struct GPCurveScalarKey[] Keys = 2 
					{
					{
						float Time = 0;
						float Value = 0.5;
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
						float Value = 2;
					}
					};
				};
			};
		}
	};
}
